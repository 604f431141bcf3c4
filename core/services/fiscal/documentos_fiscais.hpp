// Os documentos fiscais da empresa no motor de documentos: notas de entrada e de saída, NFS-e,
// CT-e e manifestações do destinatário. As entradas são dados (documentos_fiscais.cpp); o único
// código é o cálculo da NFS-e, que o motor roda a cada gravação e a ordem de serviço chama ao
// gerar o rascunho da nota dela.
//
//   Registro nfse = ...;                    // valores de serviço, deduções, alíquota, retenções
//   documentos_fiscais::detail::calcular_nfse(nfse);
//   nfse.decimal("valor_liquido");           // base menos retenções, duas casas
//
// Funções puras sobre o registro dado: qualquer thread, um registro por vez.
#pragma once

#include "core/database/registro.hpp"

namespace quelta::documentos_fiscais::detail {

// Base de cálculo, ISS e valor líquido a partir dos valores do cabeçalho (ausente conta zero):
// base = serviços − deduções − desconto incondicionado, nunca negativa; ISS = base × alíquota ÷
// 100; líquido = base − retenções federais − o ISS quando retido (pode ficar negativo). Tudo com
// duas casas, metade para cima.
void calcular_nfse(database::Registro& nfse);

}  // namespace quelta::documentos_fiscais::detail
