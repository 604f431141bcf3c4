// Módulo de boletos simulado: só as funções comuns (inicialização, configuração, versão). O
// programa apenas o lista no resumo da instalação; nenhuma operação o chama.
#include "tools/acbr_simulado/nucleo.hpp"
#include "tools/acbr_simulado/comum.inc"
