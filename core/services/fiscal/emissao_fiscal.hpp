// A emissão fiscal a partir dos registros: transmite, consulta e cancela as notas de saída
// (NF-e/NFC-e) e as NFS-e pela biblioteca, grava o resultado no registro e nos contadores de
// numeração da empresa, gera a prévia do documento INI sem a biblioteca e o DANFE em PDF.
//
//   database::Sessao s = database::nova_sessao();
//   nlohmann::json r = fiscal::transmitir(s, nota_id);   // situacao "Autorizada", "Rejeitada" ...
//
// Cada função usa a sessão que recebe e grava nela o que a operação muda (commit incluído). A
// recusa da autoridade não é erro: o registro fica "Rejeitada" e o resultado volta normalmente.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/database/sessao.hpp"

namespace quelta::fiscal {

// Status do serviço da SEFAZ para o modelo "55" ou "65".
nlohmann::json status_servico(database::Sessao& s, const std::string& modelo = "55", const std::string& senha = "");

nlohmann::json transmitir(database::Sessao& s, int64_t nota_id, const std::string& senha = "", bool imprimir = false);
nlohmann::json consultar(database::Sessao& s, int64_t nota_id, const std::string& senha = "");
nlohmann::json cancelar(database::Sessao& s, int64_t nota_id, const std::string& justificativa,
                        const std::string& senha = "");
// O INI que seria enviado; sem biblioteca, sem conferências, nada gravado.
std::string previa_documento(database::Sessao& s, int64_t nota_id);
// O DANFE/DANFCe da nota autorizada (ou cancelada) em PDF na pasta fiscal; devolve o caminho.
std::string pdf_documento(database::Sessao& s, int64_t nota_id, const std::string& senha = "");

nlohmann::json transmitir_nfse(database::Sessao& s, int64_t nfse_id, const std::string& senha = "");
nlohmann::json consultar_nfse(database::Sessao& s, int64_t nfse_id, const std::string& senha = "");
nlohmann::json cancelar_nfse(database::Sessao& s, int64_t nfse_id, const std::string& motivo,
                             const std::string& senha = "");
std::string previa_documento_nfse(database::Sessao& s, int64_t nfse_id);

}  // namespace quelta::fiscal
