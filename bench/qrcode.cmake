# A libqrencode é só a referência de velocidade do codificador de QR próprio.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(${ALVO} PRIVATE PkgConfig::QRENCODE)
