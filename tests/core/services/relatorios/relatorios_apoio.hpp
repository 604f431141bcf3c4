// Apoio dos testes dos relatórios e do painel: o banco novo por teste e linhas gravadas pela
// sessão com os valores escritos como texto (convertidos pelo tipo da coluna no catálogo). Os
// instantes são regravados crus, exatamente como o texto dado, para ter linhas com e sem fração
// como as que o ponto de venda grava.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/models/catalogo.hpp"
#include "core/services/relatorios/relatorio_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace relatorios_apoio {

using quelta::Json;
using Campos = std::initializer_list<std::pair<const char*, const char*>>;

class Relatorios : public cadastro_apoio::Banco {
 protected:
  // O banco novo vem com o catálogo inicial de produtos: fora, para as contas serem só as do teste.
  void SetUp() override {
    cadastro_apoio::Banco::SetUp();
    auto s = empresa();
    s.executar("DELETE FROM produtos");
    s.commit();
  }

  int64_t inserir(const char* tabela, Campos campos) {
    namespace m = quelta::modelos;
    auto s = empresa();
    auto r = s.novo(tabela);
    const m::Tabela& t = m::tabela(tabela);
    for (const auto& [nome, valor] : campos) {
      const m::Coluna* c = t.coluna(nome);
      if (!c) throw std::logic_error(std::string("coluna desconhecida: ") + nome);
      switch (c->tipo) {
        case m::TipoColuna::Decimal: r.definir(nome, quelta::Decimal::de_texto(valor)); break;
        case m::TipoColuna::Inteiro: r.definir(nome, quelta::Valor(int64_t{std::stoll(valor)})); break;
        case m::TipoColuna::Booleano: r.definir(nome, quelta::Valor(std::string(valor) == "1")); break;
        case m::TipoColuna::Instante: break;  // regravado cru abaixo
        default: r.definir(nome, valor);
      }
    }
    s.flush();
    for (const auto& [nome, valor] : campos)
      if (t.coluna(nome)->tipo == m::TipoColuna::Instante)
        s.executar("UPDATE " + std::string(tabela) + " SET " + nome + " = ? WHERE id = ?",
                   {std::string(valor), r.id()});
    s.commit();
    return r.id();
  }

  int64_t produto(const char* descricao, const char* preco = "10", const char* custo = "0",
                  const char* estoque = "0", const char* minimo = "0") {
    return inserir("produtos", {{"codigo_barras", (std::string("789") + std::to_string(++produtos_)).c_str()},
                                {"descricao", descricao}, {"preco", preco}, {"preco_custo", custo},
                                {"estoque", estoque}, {"estoque_minimo", minimo}});
  }
  // Venda com os seus itens {produto, descrição, quantidade, total}; o total da venda é dado.
  struct Item {
    int64_t produto;
    const char* descricao;
    const char* quantidade;
    const char* total;
  };
  int64_t venda(int numero, const char* data, const char* total, std::initializer_list<Item> itens = {},
                const char* forma = "Dinheiro", const char* status = "Finalizada", const char* tipo = "Venda") {
    const std::string n = std::to_string(numero);
    int64_t id = inserir("vendas", {{"numero", n.c_str()}, {"data", data}, {"total", total},
                                    {"forma_pagamento", forma}, {"status", status}, {"tipo", tipo}});
    for (const Item& i : itens) {
      const std::string v = std::to_string(id), p = std::to_string(i.produto);
      inserir("venda_itens", {{"venda_id", v.c_str()}, {"produto_id", p.c_str()}, {"descricao", i.descricao},
                              {"quantidade", i.quantidade}, {"preco_unitario", i.total}, {"total", i.total}});
    }
    return id;
  }

  Json gerar(const char* chave, const char* inicio = "", const char* fim = "",
             quelta::Data hoje = quelta::Data(2026, 12, 15)) {
    auto s = empresa();
    return quelta::relatorio_service::gerar(s, chave, inicio, fim, hoje);
  }
  // Os totais como "rótulo=valor" separados por "; " (inteiros sem casas, o resto com 2).
  static std::string totais(const Json& r) {
    std::string t;
    for (const Json& x : r["totais"]) {
      if (!t.empty()) t += "; ";
      t += x["rotulo"].get<std::string>() + "=" + numero(x["valor"]);
    }
    return t;
  }
  // Uma coluna das linhas, cada valor como texto, separados por "|".
  static std::string coluna(const Json& r, const char* nome) {
    std::string t;
    for (const Json& l : r["linhas"]) {
      if (!t.empty()) t += "|";
      t += l[nome].is_string() ? l[nome].get<std::string>() : numero(l[nome]);
    }
    return t;
  }
  static std::string numero(const Json& v) {
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_boolean()) return v.get<bool>() ? "sim" : "não";
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v.get<double>());
    return b;
  }

 private:
  int produtos_ = 0;
};

}  // namespace relatorios_apoio
