// Apoio dos testes de documentos: o banco novo por teste (cadastro_apoio::Banco) e atalhos para
// gravar, agir e ler documentos e produtos.
#pragma once

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/documentos/documento_service.hpp"
#include "core/services/produtos/produto_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace documentos_apoio {

namespace ds = quelta::documento_service;
using quelta::Json;

inline Json item(const char* descricao, Json quantidade, Json preco, Json desconto = nullptr) {
  return Json{{"descricao", descricao}, {"quantidade", quantidade}, {"preco_unitario", preco}, {"desconto", desconto}};
}

// O valor com duas casas, como o Python escreve ("0.00"; o zero do Decimal sai sem casas).
inline std::string dinheiro(const quelta::Decimal& d) {
  return d.zero() ? "0.00" : d.quantizar(2).texto();
}

class Documentos : public cadastro_apoio::Banco {
 protected:
  ds::DocumentoCompleto salvar(const char* chave, const Json& dados) {
    auto s = empresa();
    return ds::salvar(s, chave, dados);
  }
  ds::DocumentoCompleto salvar(const ds::Documento& d, const Json& dados) {
    auto s = empresa();
    return ds::salvar(s, d, dados);
  }
  ds::DocumentoCompleto acao(const char* chave, int64_t id, const char* a) {
    auto s = empresa();
    return ds::executar_acao(s, chave, id, a).documento;
  }
  int64_t produto(const char* gtin, bool controla = true) {
    auto s = empresa();
    return quelta::produto_service::salvar(
               s, Json{{"codigo_barras", gtin}, {"descricao", std::string("Produto ") + gtin},
                       {"preco", "10"}, {"controla_estoque", controla}})
        .produto.id();
  }
  // O arquivo da empresa, para o sqlite3 conferir o que ficou gravado.
  std::string sql(const std::string& comando) { return sqlite(pasta() / "quelta_pdv.db", comando); }
};

}  // namespace documentos_apoio
