# A NFS-e da ordem faturada vai à biblioteca fiscal simulada (tools/acbr_simulado) em lib/acbr.
add_dependencies(${ALVO} acbr_simulado)
