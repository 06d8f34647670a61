/* Writes wakkanai_20191105_1s.bufr: a BUFR TEMP (template 3 09 052) of one
 * ascent sampled every second, made up from the TEMP of 47401 Wakkanai,
 * 5 Nov 2019 00 UTC, to stand in for the station's high-resolution message,
 * for the tests of a dense ascent. Not an observation.
 *
 *   cc -O2 -o make_wakkanai_ascent make_wakkanai_ascent.c -leccodes -lm
 *   ./make_wakkanai_ascent wakkanai_20191105_1s.bufr
 *
 * The profile: the surface and standard levels of the TTAA in
 * tests/data/formats/temp/A_USJP01RJTD050000_..._50.txt (pressures, heights,
 * temperatures, dew points, winds); above 400 hPa, where that report gives no
 * dew point, the depressions of the TTAA that etoyoda/bufrconv derives from
 * the station's BUFR message of the same ascent (tests/iusc60rjtd.t.txt:
 * 7, 14, 26, 32, 33 degrees at 300, 250, 200, 150, 100 hPa); above 100 hPa
 * isothermal up to 90 hPa. The sonde rises 5.3 m/s plus 0.4 m/s of a
 * 97-second swing; each second's height gives the pressure (linear in ln p
 * between the levels), the temperature and the dew point (linear in ln p),
 * rounded as the template holds them: 10 Pa, 0.01 K. The launch level has the
 * surface flag; each standard level is a level of its own between the two
 * samples around it, with the standard-level flag, as the stations send them. */
#include <eccodes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define LEVELS 13
static const double p_hpa[LEVELS] = {1011, 1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 90};
static double z_m[LEVELS] = {3, 97, 729, 1397, 2886, 5380, 6960, 8880, 10040, 11470, 13330, 15950, 0};
static const double t_c[LEVELS] = {7.0, 6.0, -0.1, -6.3, -12.3, -26.5, -37.1, -52.1, -58.7, -52.7, -51.1, -53.1, -53.1};
static const double dep_c[LEVELS] = {8.0, 9.0, 5.0, 0.7, 14, 17, 23, 7, 14, 26, 32, 33, 33};
static const double dir_deg[LEVELS] = {260, 260, 275, 275, 320, 320, 315, 305, 305, 295, 270, 280, 280};
static const double speed_kt[LEVELS] = {6, 10, 14, 10, 25, 60, 66, 78, 74, 49, 47, 33, 33};

static void check(int err, const char* what) {
    if (err) {
        fprintf(stderr, "%s: %s\n", what, codes_get_error_message(err));
        exit(1);
    }
}

/* Linear in ln p between the levels around pressure p. */
static double at_pressure(const double* v, double p) {
    int k = 0;
    while (k + 2 < LEVELS && p < p_hpa[k + 1]) ++k;
    const double f = log(p / p_hpa[k]) / log(p_hpa[k + 1] / p_hpa[k]);
    return v[k] + f * (v[k + 1] - v[k]);
}

/* ln p linear in height between the levels around height z. */
static double pressure_at(double z) {
    int k = 0;
    while (k + 2 < LEVELS && z > z_m[k + 1]) ++k;
    const double f = (z - z_m[k]) / (z_m[k + 1] - z_m[k]);
    return exp(log(p_hpa[k]) + f * (log(p_hpa[k + 1]) - log(p_hpa[k])));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.bufr\n", argv[0]);
        return 1;
    }
    /* 90 hPa: isothermal above 100 hPa, scale height R T / g. */
    z_m[LEVELS - 1] = z_m[LEVELS - 2] + 287.05 * (273.15 - 53.1) / 9.80665 * log(100.0 / 90.0);

    enum { max_n = 4000 };
    static double time_s[max_n], flag[max_n], pa[max_n], height[max_n], tk[max_n], tdk[max_n], wd[max_n], ws[max_n],
        dlat[max_n], dlon[max_n];
    int n = 0;
    int next_standard = 1;  /* the next standard level to insert, an index of p_hpa */
    for (int s = 0; n + 1 < max_n; ++s) {
        const double h = z_m[0] + 5.3 * s - 0.4 * 97 / (2 * M_PI) * (cos(2 * M_PI * s / 97.0) - 1);
        const double sampled = pressure_at(h);
        if (sampled < 90) break;
        /* A standard level passed since the last sample comes first, at its own pressure. */
        const int standard = next_standard < LEVELS - 1 && sampled < p_hpa[next_standard];
        const double p = standard ? p_hpa[next_standard++] : sampled;
        time_s[n] = s;
        flag[n] = s == 0 ? 131072 : standard ? 65536 : 0;
        pa[n] = 10 * round(p * 10);
        height[n] = standard ? z_m[next_standard - 1] : round(h);
        tk[n] = round((at_pressure(t_c, p) + 273.15) * 100) / 100;
        tdk[n] = round((at_pressure(t_c, p) - at_pressure(dep_c, p) + 273.15) * 100) / 100;
        wd[n] = round(at_pressure(dir_deg, p));
        ws[n] = round(at_pressure(speed_kt, p) * 0.514444 * 10) / 10;
        dlat[n] = 0.00001 * s;
        dlon[n] = 0.00003 * s;
        ++n;
        if (standard) --s;  /* the sample itself follows */
    }

    int err = 0;
    codes_handle* h = codes_bufr_handle_new_from_samples(NULL, "BUFR4");
    if (!h) return 1;
    check(codes_set_long(h, "bufrHeaderCentre", 34), "centre");
    check(codes_set_long(h, "masterTablesVersionNumber", 28), "tables");
    check(codes_set_long(h, "localTablesVersionNumber", 0), "local tables");
    check(codes_set_long(h, "dataCategory", 2), "category");
    check(codes_set_long(h, "internationalDataSubCategory", 4), "subcategory");
    check(codes_set_long(h, "typicalYear", 2019), "year");
    check(codes_set_long(h, "typicalMonth", 11), "month");
    check(codes_set_long(h, "typicalDay", 5), "day");
    check(codes_set_long(h, "typicalHour", 0), "hour");
    check(codes_set_long(h, "typicalMinute", 0), "minute");
    check(codes_set_long(h, "typicalSecond", 0), "second");
    check(codes_set_long(h, "numberOfSubsets", 1), "subsets");
    check(codes_set_long(h, "observedData", 1), "observed");
    check(codes_set_long(h, "compressedData", 0), "compressed");
    const long replication[] = {n};
    check(codes_set_long_array(h, "inputExtendedDelayedDescriptorReplicationFactor", replication, 1), "replication");
    const long shear[] = {0};
    check(codes_set_long_array(h, "inputDelayedDescriptorReplicationFactor", shear, 1), "shear");
    check(codes_set_long(h, "unexpandedDescriptors", 309052), "descriptors");

    check(codes_set_long(h, "blockNumber", 47), "block");
    check(codes_set_long(h, "stationNumber", 401), "station");
    check(codes_set_long(h, "radiosondeType", 123), "sonde");
    check(codes_set_long(h, "year", 2019), "year");
    check(codes_set_long(h, "month", 11), "month");
    check(codes_set_long(h, "day", 4), "day");
    check(codes_set_long(h, "hour", 23), "hour");
    check(codes_set_long(h, "minute", 30), "minute");
    check(codes_set_long(h, "second", 0), "second");
    check(codes_set_double(h, "latitude", 45.41500), "latitude");
    check(codes_set_double(h, "longitude", 141.67888), "longitude");
    check(codes_set_double(h, "heightOfStationGroundAboveMeanSeaLevel", 2.9), "elevation");
    check(codes_set_double(h, "heightOfBarometerAboveMeanSeaLevel", 2.9), "barometer");

    check(codes_set_double_array(h, "timePeriod", time_s, n), "timePeriod");
    long* flags = malloc(sizeof(long) * n);
    for (int i = 0; i < n; ++i) flags[i] = (long)flag[i];
    check(codes_set_long_array(h, "extendedVerticalSoundingSignificance", flags, n), "significance");
    check(codes_set_double_array(h, "pressure", pa, n), "pressure");
    check(codes_set_double_array(h, "nonCoordinateGeopotentialHeight", height, n), "height");
    check(codes_set_double_array(h, "latitudeDisplacement", dlat, n), "latitudeDisplacement");
    check(codes_set_double_array(h, "longitudeDisplacement", dlon, n), "longitudeDisplacement");
    check(codes_set_double_array(h, "airTemperature", tk, n), "airTemperature");
    check(codes_set_double_array(h, "dewpointTemperature", tdk, n), "dewpointTemperature");
    check(codes_set_double_array(h, "windDirection", wd, n), "windDirection");
    check(codes_set_double_array(h, "windSpeed", ws, n), "windSpeed");
    check(codes_set_long(h, "pack", 1), "pack");

    const void* message = NULL;
    size_t size = 0;
    check(codes_get_message(h, &message, &size), "message");
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(message, 1, size, out) != size || fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    fprintf(stderr, "%s: %d levels, %zu bytes\n", argv[1], n, size);
    codes_handle_delete(h);
    free(flags);
    (void)err;
    return 0;
}
