#pragma once

#include <memory>
#include <string>

namespace platform {

// A shared library opened at run time (dlopen) rather than by the dynamic loader at start, and
// closed with this object unless kept.
class SharedLibrary {
public:
    // Opens the library of that name (a soname such as "libcurl.so.4"); see loaded().
    explicit SharedLibrary(const std::string& name);

    bool loaded() const { return handle_ != nullptr; }
    // Why the library or the last symbol bound could not be found (the loader's words).
    const std::string& failure() const { return failure_; }

    // Points `function` at the library's symbol of that name; false when there is none.
    template <typename Function> bool Bind(const char* name, Function& function) {
        function = reinterpret_cast<Function>(Symbol(name));
        return function != nullptr;
    }

    // Leaves the library loaded until the process ends (its functions stay in use).
    void Keep() { static_cast<void>(handle_.release()); }

private:
    struct Closer {
        void operator()(void* handle) const;
    };

    void* Symbol(const char* name);

    std::unique_ptr<void, Closer> handle_;
    std::string failure_;
};

} // namespace platform
