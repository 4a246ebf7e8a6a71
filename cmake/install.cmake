# Where `cmake --install` puts the program, its checker and plot tool, its manual pages and
# its documentation with the sample run, and how `cpack -G DEB` wraps the same
# tree into a Debian package.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-zip.cmake)
  return()
endif()
include(GNUInstallDirs)

install(TARGETS topmoist RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS topmoist-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The study engine, beside the study runner that uses it when it finds it there.
install(TARGETS topmoist-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-plot DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-weather DESTINATION ${CMAKE_INSTALL_BINDIR})
# The module both share: each looks for it in ../share/topmoist from its own
# resolved place, never on Python's search path.
install(FILES ${PROJECT_SOURCE_DIR}/tools/topmoist_tools.py DESTINATION ${CMAKE_INSTALL_DATADIR}/topmoist)

# The study runner, beside the program it runs by default, and the cluster's
# batch script, which sbatch is given by its path rather than found on the PATH.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-fields DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-fields.sbatch DESTINATION ${CMAKE_INSTALL_DATADIR}/topmoist)
# The regional runs' tool, which needs the Python module, and its Slurm script.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-grid DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/topmoist-grid.sbatch DESTINATION ${CMAKE_INSTALL_DATADIR}/topmoist)

# Debian wants manual pages compressed; gzip -n keeps the archive free of time
# stamps, so the same sources give the same package.
set(topmoist_man_pages topmoist.1 topmoist-check.1 topmoist-plot.1 topmoist-weather.1 topmoist-fields.1
  topmoist-batch.1 topmoist-grid.1)
find_program(TOPMOIST_GZIP gzip)
foreach(page IN LISTS topmoist_man_pages)
  set(source ${PROJECT_SOURCE_DIR}/doc/${page})
  if(TOPMOIST_GZIP)
    set(packed ${PROJECT_BINARY_DIR}/doc/${page}.gz)
    add_custom_command(OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/doc/${page}
      COMMAND ${TOPMOIST_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/doc/${page}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND topmoist_packed_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(topmoist_packed_pages)
  add_custom_target(man_pages ALL DEPENDS ${topmoist_packed_pages})
endif()

# The sample run: copied somewhere writable, `topmoist sample` or
# `topmoist sample.prj` runs it there. The program never creates "output",
# so the empty directory is part of the sample.
set(topmoist_sample_dir ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/sample.prj
  ${PROJECT_SOURCE_DIR}/examples/generate_weather.py
  DESTINATION ${topmoist_sample_dir})
install(FILES
  ${PROJECT_SOURCE_DIR}/examples/inputs/sample.in
  ${PROJECT_SOURCE_DIR}/examples/inputs/sample.met
  DESTINATION ${topmoist_sample_dir}/inputs)
install(DIRECTORY DESTINATION ${topmoist_sample_dir}/output)

# Debian package. The shared-library dependencies are computed from the
# installed binary by dpkg-shlibdeps; the interpreter and library of the plot
# tool, and GNU parallel for the study runner, cannot be found that way, and
# the program runs without them, so they are recommended rather than required.
set(CPACK_PACKAGE_NAME topmoist)
set(CPACK_PACKAGE_VENDOR "topmoist developers")
set(CPACK_PACKAGE_CONTACT "topmoist developers <topmoist@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily top-soil water content under grass (FAO 1998 water balance)")
set(CPACK_PACKAGE_DESCRIPTION
  "topmoist estimates, day by day, the water content of the top soil under
a grass cover with the FAO (1998) root-zone water balance, as a companion
of filter-strip models between runoff events. It reads one parameter file
(soil type or soil water contents, root depth, depletion fraction,
vegetation height, weather layout) and one daily weather file, and writes
a fixed-column daily output file with the soil water content and the
actual evapotranspiration, and a run listing of the inputs. Every column,
rounding and line end of its files is fixed, so other tools can read them
byte for byte.

The package also holds topmoist-check, which reads a run's input files
with the program's own readers and tells, before the run, where a line
will fail or mislead it and how the run will end; topmoist-plot, which
draws a run's daily output as a PNG (it needs python3-matplotlib);
topmoist-weather, which writes a weather file from daily station data (it
needs python3); topmoist-fields, which runs a study of many fields on all
cores, on several machines or as a Slurm job array (it needs parallel for
a process per field or several machines); topmoist-batch, the study engine
that runs a machine's fields in one process, on all its cores; the
manual pages, a sample run, and the Python module topmoist, which runs the
same balance on numpy arrays for calibration and many-field studies (it
needs python3-numpy).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "topmoist developers <topmoist@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-matplotlib, parallel")
if(TOPMOIST_PYTHON)
  # The module is built for one minor version of python3 and imports numpy.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3 (>= ${topmoist_python_version}), python3 (<< \
${Python_VERSION_MAJOR}.${topmoist_python_next_minor}), python3-matplotlib, python3-numpy, parallel")
  # DataFrames, Datasets and netCDF files, which the module makes only when asked, and
  # the regional runs of topmoist-grid.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pandas, python3-xarray, python3-netcdf4, \
python3-dask, python3-distributed, python3-zarr, python3-pint")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
include(CPack)
