# The Linux release package of a built program, made by packaging/linux/make-package.sh:
# tavro-connect-<version>-linux-x86_64.tar.gz in `output_dir`, its path in `out_var`.
set(TAVRO_PACKAGE_ICON ${CMAKE_SOURCE_DIR}/ui/public/assets/tavro-icon.png)
set(TAVRO_PACKAGE_SOURCES
  ${CMAKE_SOURCE_DIR}/packaging/linux/make-package.sh ${CMAKE_SOURCE_DIR}/packaging/linux/install.sh
  ${CMAKE_SOURCE_DIR}/packaging/linux/tavro-connect.desktop ${TAVRO_PACKAGE_ICON})

function(tavro_linux_package target version output_dir out_var)
  set(package ${output_dir}/tavro-connect-${version}-linux-x86_64.tar.gz)
  add_custom_command(
    OUTPUT ${package}
    COMMAND ${CMAKE_SOURCE_DIR}/packaging/linux/make-package.sh $<TARGET_FILE:${target}> ${version}
            ${TAVRO_IDENTIFIER} ${TAVRO_PACKAGE_ICON} ${output_dir}
    DEPENDS ${target} ${TAVRO_PACKAGE_SOURCES}
    COMMENT "Packaging ${target} ${version} for Linux")
  set(${out_var} ${package} PARENT_SCOPE)
endfunction()
