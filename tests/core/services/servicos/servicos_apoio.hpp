// Apoio dos testes dos serviços: o banco de empresa novo por teste já semeado pela partida real
// (o semeador dos tipos de OS fica registrado para o programa todo), e atalhos para achar um tipo
// pela chave, criar cliente e serviço de NFS-e e montar uma ordem.
#pragma once

#include <nlohmann/json.hpp>

#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "core/services/servicos/tipo_os_service.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

namespace servicos_apoio {

using quelta::Json;
namespace ds = quelta::documento_service;

class Servicos : public documentos_apoio::Documentos {
 protected:
  void SetUp() override {
    quelta::tipo_os_service::registrar_semeador_tipos_os();
    documentos_apoio::Documentos::SetUp();
  }
  int64_t tipo(const std::string& chave) {
    return std::stoll(sql("SELECT id FROM tipos_ordem_servico WHERE chave = '" + chave + "'"));
  }
  int64_t cliente(const std::string& nome, const char* documento = nullptr) {
    auto s = empresa();
    Json p{{"nome_razao_social", nome}, {"e_cliente", true}};
    if (documento) p["cpf_cnpj"] = documento;
    return quelta::pessoa_service::salvar(s, p).pessoa.id();
  }
  int64_t servico_fiscal(const char* aliquota = "5") {
    auto s = empresa();
    return quelta::cadastro::salvar(s, "servicos",
                                    Json{{"codigo", "1401"}, {"descricao", "Manutenção"}, {"item_lista_servico", "14.01"},
                                         {"codigo_tributacao_municipio", "140101"}, {"aliquota_iss", aliquota}})
        .registro.id();
  }
  static Json servico(const char* descricao, const char* qtd, const char* preco) {
    return Json{{"tipo", "Servico"}, {"descricao", descricao}, {"quantidade", qtd}, {"preco_unitario", preco}};
  }
  static Json peca(const char* descricao, const char* qtd, const char* preco) {
    return Json{{"tipo", "Peca"}, {"descricao", descricao}, {"quantidade", qtd}, {"preco_unitario", preco}};
  }
};

}  // namespace servicos_apoio
