# O teste da janela compila a implementação WebKitGTK junto (ela não entra em quelta_core) e usa
# Xlib/XTest para agir como o gerenciador de janelas e o teclado.
if(NOT WEBKIT_FOUND)
  message(FATAL_ERROR "teste_janela precisa de libwebkit2gtk-4.1-dev (scripts/dependencias).")
endif()
file(GLOB JANELA_FONTES_TESTE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/janela/*.cpp)
target_sources(${ALVO} PRIVATE ${JANELA_FONTES_TESTE})
pkg_check_modules(X11_TESTE REQUIRED IMPORTED_TARGET x11 xtst)
target_link_libraries(${ALVO} PRIVATE PkgConfig::WEBKIT PkgConfig::X11_TESTE)
