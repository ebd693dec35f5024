# Installing the program and packing it as a Debian package (CPack's DEB generator):
#   /usr/bin/arenda, /usr/bin/arenda-db      the programs
#   /usr/share/arenda/agr.dotx               the agreement template
#   /usr/share/arenda/ret.dotx               the return receipt template
#   /usr/share/applications/arenda.desktop   the menu entry, with the icon in the hicolor theme
#   /usr/share/man/man1, /usr/share/doc/arenda
# scripts/package.sh builds the package into build/package.

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS arenda arenda-db RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ARENDA_TEMPLATE} ${ARENDA_RECEIPT_TEMPLATE} DESTINATION ${CMAKE_INSTALL_DATADIR}/arenda)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/arenda.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size ${ARENDA_ICON_SIZES})
  install(FILES ${ARENDA_ICON_DIR}/${size}x${size}/arenda.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages and the changelog go compressed, as Debian wants them.
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_dir}/changelog @ONLY)
set(compressed)
foreach(source ${PROJECT_SOURCE_DIR}/packaging/arenda.1 ${PROJECT_SOURCE_DIR}/packaging/arenda-db.1
               ${packaging_dir}/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${packaging_dir}/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(arenda_packaging_files ALL DEPENDS ${compressed})
install(FILES ${packaging_dir}/arenda.1.gz ${packaging_dir}/arenda-db.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What the package holds, to be built before it is packed (scripts/package.sh).
add_custom_target(arenda_installed)
add_dependencies(arenda_installed arenda arenda-db arenda_template arenda_appicons arenda_packaging_files)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME arenda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Разработчики «Аренда»")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "учёт договоров аренды инструмента")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Разработчики «Аренда» <arenda@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The reports' charts (Qt Charts); the libraries' own dependencies are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6charts6")
# Qt's Russian texts for its own dialogs, and the desktop's opener for printed agreements.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Программа «Аренда» (arenda) ведёт договоры аренды пункта проката
инструмента: клиентов, инструмент с тарифами, залогами и рыночной
стоимостью, договоры и их позиции, справочники типов инструмента и
производителей; печатает договор по шаблону в документ .docx. Отчёты:
доходы, инструменты в работе, просрочки, клиенты и график занятости, с
диаграммами, в CSV, Excel (.xlsx) и PDF.
.
Все данные хранятся в одном зашифрованном файле базы данных (SQLCipher).
Программа arenda-db создаёт, проверяет и перешифровывает этот файл.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
