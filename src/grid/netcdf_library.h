#pragma once
// The netCDF library for the grid reader and OUT.nc's writer: loaded with
// dlopen when a grid first needs it (as the ARM netCDF reader loads it), its
// functions looked up once, typed as netcdf.h declares them.

#include <netcdf.h>
#include <netcdf_mem.h>

#include <string>

namespace convcast::grid {

struct NetcdfLibrary {
    decltype(&::nc_open) open = nullptr;
    decltype(&::nc_open_mem) open_mem = nullptr;
    decltype(&::nc_close) close = nullptr;
    decltype(&::nc_strerror) strerror = nullptr;
    decltype(&::nc_inq) inq = nullptr;
    decltype(&::nc_inq_dim) inq_dim = nullptr;
    decltype(&::nc_inq_var) inq_var = nullptr;
    decltype(&::nc_inq_varid) inq_varid = nullptr;
    decltype(&::nc_inq_att) inq_att = nullptr;
    decltype(&::nc_get_att_text) get_att_text = nullptr;
    decltype(&::nc_get_att_double) get_att_double = nullptr;
    decltype(&::nc_get_vara_double) get_vara_double = nullptr;
    decltype(&::nc_create) create = nullptr;
    decltype(&::nc_def_dim) def_dim = nullptr;
    decltype(&::nc_def_var) def_var = nullptr;
    decltype(&::nc_put_att_text) put_att_text = nullptr;
    decltype(&::nc_put_att_double) put_att_double = nullptr;
    decltype(&::nc_put_att_float) put_att_float = nullptr;
    decltype(&::nc_put_att_schar) put_att_schar = nullptr;
    decltype(&::nc_put_att_short) put_att_short = nullptr;
    decltype(&::nc_enddef) enddef = nullptr;
    decltype(&::nc_put_var_float) put_var_float = nullptr;
    decltype(&::nc_put_var_double) put_var_double = nullptr;
    decltype(&::nc_put_var_schar) put_var_schar = nullptr;
    decltype(&::nc_put_var_short) put_var_short = nullptr;
    std::string error;  // why it could not be loaded
};

// The library, loaded on the first call; throws GridError when it cannot be.
[[nodiscard]] const NetcdfLibrary& netcdf_library();

// Throws GridError "FILE: netCDF: WHAT: the library's message" for a status that is not NC_NOERR.
void netcdf_check(int status, const std::string& file, const std::string& what);

}  // namespace convcast::grid
