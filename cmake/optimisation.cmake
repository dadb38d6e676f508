# The optimisation of the optimised build types, the same for every build: `make build` and the
# benchmarks it builds (RelWithDebInfo), `make windows` (Release, stripped by the toolchain file)
# and a Release build configured by hand all compile the same code, at -O2. Loaded by project()
# (through CMAKE_USER_MAKE_RULES_OVERRIDE) once the compiler's own defaults are set, so flags
# given on the command line still win. GCC 12 at -O3 warns falsely about std::string copies
# (-Wrestrict), which the builds with warnings as errors refuse; the hot loops are written to be
# as fast at -O2 (bench/hostile_edits.py's prose cases compare the two).
foreach(lang C CXX)
  set(CMAKE_${lang}_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
  set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO_INIT "-O2 -g -DNDEBUG")
endforeach()
