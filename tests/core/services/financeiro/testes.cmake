# Os dois processos que baixam a mesma parcela ao mesmo tempo são dois quelta-console.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
