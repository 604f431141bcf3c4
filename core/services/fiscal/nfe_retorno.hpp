// As respostas da biblioteca NF-e reduzidas ao resultado que o serviço fiscal grava: código de
// status (cStat), situação, motivo, chave, protocolo, recibo, instante do recebimento e a resposta
// inteira; e, quando a resposta volta sem código, o resultado refeito do XML de retorno que a
// biblioteca deixa na pasta dela durante a chamada.
//
//   nlohmann::json r = fiscal::nfe::interpretar_retorno(fiscal::ler_resposta(texto));
//   r = fiscal::nfe::completar_pelo_disco(r, pasta_xml, inicio, chave_da_nota);
//
// Funções puras, fora a leitura da pasta; de qualquer thread.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "core/comum/data_hora.hpp"

namespace quelta::fiscal::nfe {

// "Servico", "Autorizada", "Cancelada", "Denegada", "Rejeitada" ou, sem código, "Desconhecido".
std::string situacao_do_codigo(std::optional<int64_t> codigo);

// codigo (ausente sem código inteiro), situacao, motivo, chave, protocolo, recibo,
// data_autorizacao e bruto. Quando a resposta traz o lote e, dentro dele, o protocolo da nota
// (um mapa com código e chave), vale o código da nota e não o do lote.
nlohmann::json interpretar_retorno(const nlohmann::ordered_json& resposta);

struct RespostaDoDisco {
  std::filesystem::path arquivo;
  std::map<std::string, std::string> campos;  // cStat, xMotivo, chNFe, nProt, nRec, dhRecbto (os achados)
};

// O XML de retorno mais novo da pasta (em qualquer subpasta), gravado a partir de `desde`, que
// não seja pedido ("-ped-" no nome) e traga cStat. Com `chave`, só vale o arquivo daquela nota
// (chave vazia: nenhum); sem ela (status do serviço), só o que não é de nota nenhuma.
std::optional<RespostaDoDisco> resposta_do_disco(const std::filesystem::path& pasta, const Instante& desde,
                                                 const std::optional<std::string>& chave = std::nullopt);

// O resultado como está quando já tem código diferente de zero ou não há pasta; senão o do disco
// (com lido_do_xml = o arquivo lido), quando houver.
nlohmann::json completar_pelo_disco(nlohmann::json resultado, const std::filesystem::path& pasta,
                                    const Instante& desde, const std::optional<std::string>& chave = std::nullopt);

}  // namespace quelta::fiscal::nfe
