# A corrida da duplicidade usa o quelta-console como segundo processo que grava.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
