# A impressora simulada (tools/acbr_simulado) precisa estar em lib/acbr antes dos testes.
add_dependencies(${ALVO} acbr_simulado)
