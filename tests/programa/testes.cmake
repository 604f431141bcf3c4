# O teste do programa roda o executável quelta-zivozo como processo à parte, numa tela X
# própria (Xvfb + openbox): usa os auxiliares X do teste da janela e Xlib/XTest.
pkg_check_modules(X11_PROGRAMA REQUIRED IMPORTED_TARGET x11 xtst)
target_sources(${ALVO} PRIVATE ${CMAKE_SOURCE_DIR}/tests/janela/ambiente_x.cpp)
target_link_libraries(${ALVO} PRIVATE PkgConfig::X11_PROGRAMA)
if(TARGET quelta-zivozo)
  add_dependencies(${ALVO} quelta-zivozo)
  # A cópia de ui/ ao lado do executável só é refeita quando ele é religado; uma mudança só na
  # página seria testada com a cópia velha. Recopiar a cada build do teste mantém a página atual.
  add_custom_target(${ALVO}_ui
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/ui $<TARGET_FILE_DIR:quelta-zivozo>/ui
    COMMENT "Página atual ao lado de quelta-zivozo")
  add_dependencies(${ALVO}_ui quelta-zivozo)
  add_dependencies(${ALVO} ${ALVO}_ui)
else()
  message(WARNING "teste_programa sem o executável quelta-zivozo (falta WebKitGTK?): o teste vai falhar.")
endif()
