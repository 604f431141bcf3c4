# As bibliotecas simuladas (tools/acbr_simulado) precisam estar em lib/acbr antes dos testes.
add_dependencies(${ALVO} acbr_simulado)
# As duas estações que fecham os mesmos meses ao mesmo tempo são dois quelta-console.
add_dependencies(${ALVO} quelta-console)
