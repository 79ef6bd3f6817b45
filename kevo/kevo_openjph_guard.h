// OpenJPH 0.9 checks some code-block bytes with assert(), which aborts the process on a damaged
// or hostile chunk. While a thread decodes through OpenJPH, a failed assertion there is turned
// into an exception that the decoder reports as a damaged chunk.
#pragma once

namespace kevo::detail {

class OpenJphAssertScope {
public:
    OpenJphAssertScope();
    ~OpenJphAssertScope();
    OpenJphAssertScope(const OpenJphAssertScope&) = delete;
    OpenJphAssertScope& operator=(const OpenJphAssertScope&) = delete;
};

}  // namespace kevo::detail
