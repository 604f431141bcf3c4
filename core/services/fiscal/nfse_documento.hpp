// A NFS-e como texto INI para a biblioteca NFS-e: o RPS (identificação, prestador, tomador,
// serviço e valores) e o pedido de cancelamento; e as respostas dela reduzidas ao resultado que
// o serviço fiscal grava.
//
//   fiscal::nfse::NfseParaEmissao n{nfse, cliente, enderecos, emails, servico};
//   std::string rps = fiscal::nfse::montar_ini_documento(n, empresa);
//   nlohmann::json r = fiscal::nfse::interpretar_retorno(fiscal::ler_resposta(texto));
//
// Funções puras sobre os registros dados (as datas saem no fuso da máquina).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/registro.hpp"

namespace quelta::fiscal::nfse {

struct NfseParaEmissao {
  database::Registro nfse;
  std::optional<database::Registro> cliente;  // sem ele, os campos do tomador da própria nota
  std::vector<database::Registro> enderecos_cliente;
  std::vector<database::Registro> emails_cliente;
  std::optional<database::Registro> servico;
};

std::string montar_ini_documento(const NfseParaEmissao& nfse, const database::Registro& empresa);
std::string montar_ini_cancelamento(const database::Registro& nfse, const database::Registro& empresa,
                                    std::string_view motivo);

// situacao ("Autorizada", "Cancelada", "Rejeitada", "Desconhecido"), situacao_bruta, codigo,
// motivo, numero, codigo_verificacao, protocolo, numero_lote, data_autorizacao, bruto.
nlohmann::json interpretar_retorno(const nlohmann::ordered_json& resposta);

// A autoridade recusou o RPS (Sucesso falso, ou situação de erro/negada/rejeitada): o número do
// RPS não vale mais. Qualquer outro resultado não autorizado (em processamento, sem resposta
// legível) pode ainda virar nota, e o RPS fica com ela.
bool recusado(const nlohmann::json& resultado);

}  // namespace quelta::fiscal::nfse
