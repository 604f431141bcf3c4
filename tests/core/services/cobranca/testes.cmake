# As duas estações que emitem da mesma conta ao mesmo tempo são dois quelta-console.
if(TARGET quelta-console)
  add_dependencies(${ALVO} quelta-console)
endif()
