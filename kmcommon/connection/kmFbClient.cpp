#include "kmFbClient.h"

#include <dlfcn.h>
#include <initializer_list>
#include <type_traits>

const TFbClient& FbClient()
{
    static const TFbClient C = [] {
        TFbClient R;
        for (const char* Name : {"libfbclient.so.2", "libgds.so.0"}) {
            R.Lib = ::dlopen(Name, RTLD_NOW | RTLD_LOCAL);
            if (R.Lib)
                break;
        }
        if (!R.Lib)
            return R;
        auto Bind = [&R](auto& Fn, const char* Name) { Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(::dlsym(R.Lib, Name)); };
        Bind(R.ExecuteImmediate, "isc_dsql_execute_immediate");
        Bind(R.Detach, "isc_detach_database");
        Bind(R.Interpret, "fb_interpret");
        Bind(R.SqlInfo, "isc_dsql_sql_info");
        Bind(R.Describe, "isc_dsql_describe");
        Bind(R.Fetch, "isc_dsql_fetch");
        Bind(R.VaxInteger, "isc_vax_integer");
        return R;
    }();
    return C;
}
