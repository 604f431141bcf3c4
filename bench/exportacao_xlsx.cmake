# A libxlsxwriter é só a referência de velocidade da nossa escrita de XLSX.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
target_link_libraries(${ALVO} PRIVATE PkgConfig::XLSXWRITER)
