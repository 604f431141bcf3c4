# As telas de cadastro testadas na janela de verdade com a ponte de verdade: a implementação
# WebKitGTK (fora de quelta_core) e o apoio de X dos testes da janela entram neste programa.
if(NOT WEBKIT_FOUND)
  message(FATAL_ERROR "teste_pagina precisa de libwebkit2gtk-4.1-dev (scripts/dependencias).")
endif()
target_sources(${ALVO} PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/janela/ambiente_x.cpp
  ${CMAKE_SOURCE_DIR}/tests/janela/cenario.cpp)
pkg_check_modules(PAGINA_X11 REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(${ALVO} PRIVATE quelta_janela PkgConfig::PAGINA_X11)
if(TARGET quelta_ui)
  add_dependencies(${ALVO} quelta_ui)
endif()
set(PROPRIEDADES_TESTE RESOURCE_LOCK tela_x)
add_dependencies(${ALVO} acbr_simulado)
# O roteiro do caixa dirige a ponte pelo quelta-console.
add_dependencies(${ALVO} quelta-console)
