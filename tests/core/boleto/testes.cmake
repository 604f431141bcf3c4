# QR: a libqrencode serve só de par de comparação nos testes do codificador próprio.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(${ALVO} PRIVATE PkgConfig::QRENCODE)
