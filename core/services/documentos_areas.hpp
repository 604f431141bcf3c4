// As funções de cada área que devolvem as suas entradas do catálogo de documentos. Uma área nova
// declara aqui a sua função, define-a em core/services/<area>/documentos_<area>.cpp e acrescenta
// a chamada em core/services/documentos/documentos.cpp (uma linha cada).
#pragma once

#include <vector>

#include "core/services/documentos/documento_service.hpp"

namespace quelta::documento_service {

// pedidos, orcamentos, ordens_servico, ordens_faturamento.
std::vector<Documento> documentos_comerciais();
// titulos (contas a pagar e a receber com as parcelas).
std::vector<Documento> documentos_financeiro();
// notas_entrada, notas_saida, nfse, cte, manifestacoes.
std::vector<Documento> documentos_fiscais();
// boletos (emissão e instruções ao banco).
std::vector<Documento> documentos_cobranca();
std::vector<Documento> documentos_cnab();

}  // namespace quelta::documento_service
