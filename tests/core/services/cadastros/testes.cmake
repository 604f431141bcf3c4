# Os testes pelo console precisam do quelta-console construído junto.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
