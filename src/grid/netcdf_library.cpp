/*
 * Fills one process-wide table of netCDF C function pointers at run time. The first call of
 * netcdf_library() loads it, and a load failure travels as text in the table until that function
 * turns it into a GridError.
 */
#include "grid/netcdf_library.h"

#include "formats/loaded_library.h"
#include "grid/grid_field.h"

namespace convcast::grid {

namespace {

NetcdfLibrary load() {
    NetcdfLibrary l;
    import_detail::LoadedLibrary library(CONVCAST_NETCDF_LIBRARY, l.error);
    if (!library.opened()) return l;
    // The compiler cannot match a name string to its field: a wrong pair would build, then call
    // one function with another's signature.
    library.bind(l.open, "nc_open");
    library.bind(l.open_mem, "nc_open_mem");
    library.bind(l.close, "nc_close");
    library.bind(l.strerror, "nc_strerror");
    library.bind(l.inq, "nc_inq");
    library.bind(l.inq_dim, "nc_inq_dim");
    library.bind(l.inq_var, "nc_inq_var");
    library.bind(l.inq_varid, "nc_inq_varid");
    library.bind(l.inq_att, "nc_inq_att");
    library.bind(l.get_att_text, "nc_get_att_text");
    library.bind(l.get_att_double, "nc_get_att_double");
    library.bind(l.get_vara_double, "nc_get_vara_double");
    library.bind(l.create, "nc_create");
    library.bind(l.def_dim, "nc_def_dim");
    library.bind(l.def_var, "nc_def_var");
    library.bind(l.put_att_text, "nc_put_att_text");
    library.bind(l.put_att_double, "nc_put_att_double");
    library.bind(l.put_att_float, "nc_put_att_float");
    library.bind(l.put_att_schar, "nc_put_att_schar");
    library.bind(l.put_att_short, "nc_put_att_short");
    library.bind(l.enddef, "nc_enddef");
    library.bind(l.put_var_float, "nc_put_var_float");
    library.bind(l.put_var_double, "nc_put_var_double");
    library.bind(l.put_var_schar, "nc_put_var_schar");
    library.bind(l.put_var_short, "nc_put_var_short");
    return l;
}

}  // namespace

const NetcdfLibrary& netcdf_library() {
    // A failed load is kept like a good one, so later calls throw the same message without trying
    // again.
    static const NetcdfLibrary library = load();  // thread-safe initialization, then only read
    if (!library.error.empty())
        throw GridError("netCDF: the library cannot be loaded (Debian: libnetcdf19): " + library.error);
    return library;
}

void netcdf_check(int status, const std::string& file, const std::string& what) {
    // Success returns without touching the table; only a failing status, such as NC_ENOTVAR, needs
    // the library for its message.
    if (status != NC_NOERR)
        throw GridError(file + ": netCDF: " + what + ": " + netcdf_library().strerror(status));
}

}  // namespace convcast::grid
