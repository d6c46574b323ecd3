/*
 * Wraps the dynamic loader: the constructor opens with RTLD_NOW | RTLD_LOCAL, Symbol looks names
 * up, failures keep dlerror's text, and Closer runs dlclose when handle_ is destroyed.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

namespace {

std::string LoaderError() {
    const char* error = dlerror();
    // dlerror can return null, so a fixed text stands in.
    return error != nullptr ? error : "unknown error";
}

} // namespace

void SharedLibrary::Closer::operator()(void* handle) const {
    dlclose(handle);
}

SharedLibrary::SharedLibrary(const std::string& name)
    : handle_(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_)
        failure_ = LoaderError();
}

void* SharedLibrary::Symbol(const char* name) {
    if (!handle_)
        return nullptr;
    void* symbol = dlsym(handle_.get(), name);
    if (symbol == nullptr)
        failure_ = LoaderError();
    return symbol;
}

} // namespace platform
