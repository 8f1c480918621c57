// %NAME% placeholders in the library's texts. The variables that the exception
// processing publishes (the "_"-names) live in a table private to the library
// that is consulted before the environment: setenv in a running multithreaded
// program races with every getenv, so they reach only child processes' environments.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tracing {

// Sets (or, with an empty value, removes) a published variable.
void PublishVariable(const std::string& name, const std::string& value);
void ClearPublishedVariables();
// A copy of the table, for the environment of a child process.
std::map<std::string, std::string> PublishedVariables();

// The value of one placeholder name: the published table, then the environment
// (names are case-sensitive, as the system treats them); when both give nothing,
// "date" (current date, yyyy-mm-dd), "time" (current time, hh:nn:ss) and "cd"
// (current folder), compared without regard to case; else empty.
std::string ResolveVariable(std::string_view name);

// Each %NAME% (NAME of digits, letters and "_", possibly empty) replaced by its
// value; a value is never expanded again; a "%" without a closing one stays.
std::string ExpandPercentNames(std::string_view text);

}  // namespace tracing
