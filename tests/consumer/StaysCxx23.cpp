// Built by the consumer check as part of a C++23 app that takes its flags from
// pkg-config: the library's flags must leave the app's standard alone.
static_assert(__cplusplus > 202002L, "the app asked for C++23 and got an older standard");
