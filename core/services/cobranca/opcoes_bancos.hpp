// As chaves de banco que as contas de cobrança e os boletos oferecem, com o código e o nome
// mostrados. Os boletos acrescentam dois bancos que só aparecem em boletos recebidos.
#pragma once

#include <vector>

#include "core/services/cadastros/campo.hpp"

namespace quelta::boleto_service {

inline std::vector<Opcao> opcoes_bancos(bool dos_boletos) {
  std::vector<Opcao> o = {
      {"BancoDoBrasil", "001 — Banco do Brasil"}, {"Santander", "033 — Santander"}, {"Caixa", "104 — Caixa"},
      {"Bradesco", "237 — Bradesco"},             {"Itau", "341 — Itaú"},           {"Sicredi", "748 — Sicredi"},
      {"Sicoob", "756 — Sicoob"},                 {"Inter", "077 — Inter"}};
  if (dos_boletos) {
    o.push_back({"Nubank", "260 — Nubank"});
    o.push_back({"C6Bank", "336 — C6 Bank"});
  }
  o.push_back({"Outro", "Outro"});
  return o;
}

}  // namespace quelta::boleto_service
