# O teste da janela compila a implementação WebKitGTK junto (ela não entra em quelta_core) e usa
# Xlib/XTest para agir como o gerenciador de janelas e o teclado.
if(NOT WEBKIT_FOUND)
  message(FATAL_ERROR "teste_janela precisa de libwebkit2gtk-4.1-dev (scripts/dependencias).")
endif()
pkg_check_modules(X11_TESTE REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(${ALVO} PRIVATE quelta_janela PkgConfig::X11_TESTE)
# Os testes de tela sobem Xvfb e openbox próprios; um de cada vez, para que dois gerenciadores de
# janelas não disputem a partida.
set(PROPRIEDADES_TESTE RESOURCE_LOCK tela_x)
