# As bibliotecas simuladas (tools/acbr_simulado) precisam estar em lib/acbr antes dos testes.
add_dependencies(${ALVO} acbr_simulado)
