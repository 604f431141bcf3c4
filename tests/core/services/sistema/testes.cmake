# O backup agendado é testado como o agendador o roda: o programa construído junto.
if(TARGET quelta-backup-agendado)
  add_dependencies(${ALVO} quelta-backup-agendado)
endif()
