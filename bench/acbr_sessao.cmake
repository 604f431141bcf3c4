# A sessão é medida sobre as bibliotecas simuladas, que precisam estar em lib/acbr.
add_dependencies(${ALVO} acbr_simulado)
