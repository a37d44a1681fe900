#pragma once
// An environment variable set, or unset, for the holder's lifetime, and put
// back afterwards as it was, unset included: a test that fails half-way does
// not leave its SHELL or PATH to the tests after it.
#include <stdlib.h>

#include <optional>
#include <string>

namespace lanzor::test {

class ScopedEnv {
public:
    // A null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        set(value);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Another value for the rest of the lifetime; null unsets.
    void set(const char* value) const {
        if (value) ::setenv(name_.c_str(), value, 1);
        else ::unsetenv(name_.c_str());
    }
    void set(const std::string& value) const { set(value.c_str()); }

private:
    std::string name_;
    std::optional<std::string> old_;  // empty: it was unset
};

}  // namespace lanzor::test
