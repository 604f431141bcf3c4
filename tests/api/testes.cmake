# O teste do console roda o executável quelta-console: ele precisa estar compilado antes.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
# As operações fiscais usam as bibliotecas simuladas de lib/acbr.
add_dependencies(${ALVO} acbr_simulado)
