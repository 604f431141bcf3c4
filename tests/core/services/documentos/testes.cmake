# Os dois processos que criam documentos ao mesmo tempo são dois quelta-console.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
