# A lista medida na janela de verdade: a implementação WebKitGTK entra neste programa.
target_link_libraries(${ALVO} PRIVATE quelta_janela)
