# As telas de cadastro testadas na janela de verdade com a ponte de verdade: a implementação
# WebKitGTK (fora de quelta_core) e o apoio de X dos testes da janela entram neste programa.
if(NOT WEBKIT_FOUND)
  message(FATAL_ERROR "teste_pagina precisa de libwebkit2gtk-4.1-dev (scripts/dependencias).")
endif()
file(GLOB PAGINA_JANELA_FONTES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/janela/*.cpp)
target_sources(${ALVO} PRIVATE ${PAGINA_JANELA_FONTES}
  ${CMAKE_SOURCE_DIR}/tests/janela/ambiente_x.cpp
  ${CMAKE_SOURCE_DIR}/tests/janela/cenario.cpp)
pkg_check_modules(PAGINA_X11 REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(${ALVO} PRIVATE PkgConfig::WEBKIT PkgConfig::PAGINA_X11)
