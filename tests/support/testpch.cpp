// The program that compiles the tests' shared precompiled headers (tests/CMakeLists.txt); it
// has no tests of its own.
