# O teste do programa roda o executável quelta-zivozo como processo à parte, numa tela X
# própria (Xvfb + openbox): usa os auxiliares X do teste da janela e Xlib/XTest.
pkg_check_modules(X11_PROGRAMA REQUIRED IMPORTED_TARGET x11 xtst)
target_sources(${ALVO} PRIVATE ${CMAKE_SOURCE_DIR}/tests/janela/ambiente_x.cpp)
target_link_libraries(${ALVO} PRIVATE PkgConfig::X11_PROGRAMA)
if(TARGET quelta-zivozo)
  # quelta-zivozo depende da cópia atual de ui/ (alvo quelta_ui).
  add_dependencies(${ALVO} quelta-zivozo)
else()
  message(WARNING "teste_programa sem o executável quelta-zivozo (falta WebKitGTK?): o teste vai falhar.")
endif()
set(PROPRIEDADES_TESTE RESOURCE_LOCK tela_x)
