# The Python module, on when pybind11 (Debian: pybind11-dev) is there. It is
# built for Debian's own python3, the one python3-numpy belongs to, rather than
# whichever python3 comes first on the PATH. A sanitized or cross build makes
# no module a python3 of this machine could load.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3)
endif()
set(PYBIND11_FINDPYTHON ON)
set(topmoist_python_default OFF)
set(topmoist_python_loadable OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(topmoist_python_loadable ON)
  find_package(pybind11 CONFIG QUIET)
  set(topmoist_python_default ${pybind11_FOUND})
endif()
option(TOPMOIST_PYTHON "Build the Python module topmoist" ${topmoist_python_default})
if(TOPMOIST_PYTHON)
  if(NOT pybind11_FOUND)
    find_package(pybind11 CONFIG REQUIRED)
  endif()
  add_subdirectory(python)
endif()
