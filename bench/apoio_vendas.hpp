// Gerador de vendas do ponto de venda em volume (1.000.000 de vendas com 3.000.000 de itens por
// padrão), gravadas como aquele programa grava: direto no arquivo, com SQL preparado numa só
// transação (a sessão, linha a linha, levaria minutos). Determinístico: o mesmo volume gera as
// mesmas linhas. Os produtos já devem existir (bench_apoio::gerar_produtos).
//
//   bench_apoio::gerar_vendas(con->bruta(), {.vendas = 1000000, .ultimo_dia = Data(2026, 12, 15)});
//
// Só para os programas de bench/.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/apoio_fixtures.hpp"
#include "core/comum/data_hora.hpp"

namespace bench_apoio {

struct VolumeVendas {
  int vendas = 1'000'000;
  int itens_por_venda = 3;         // cada venda tem exatamente este número de itens
  int dias = 365;                  // espalhadas pelos dias até ultimo_dia
  quelta::Data ultimo_dia = quelta::Data::hoje_utc();
};

namespace detail {

inline void exec(sqlite3* db, const char* sql) {
  char* erro = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
    std::string m = erro ? erro : "?";
    sqlite3_free(erro);
    throw std::runtime_error(m);
  }
}
inline sqlite3_stmt* preparar(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  return st;
}
inline void passo(sqlite3* db, sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_reset(st);
}

}  // namespace detail

inline void gerar_vendas(sqlite3* db, const VolumeVendas& v) {
  struct Produto {
    int64_t id;
    std::string descricao;
    int64_t preco_centavos;
  };
  std::vector<Produto> produtos;
  {
    sqlite3_stmt* st = detail::preparar(db, "SELECT id, descricao, CAST(ROUND(preco * 100) AS INTEGER) FROM produtos ORDER BY id");
    while (sqlite3_step(st) == SQLITE_ROW)
      produtos.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                          sqlite3_column_int64(st, 2)});
    sqlite3_finalize(st);
  }
  if (produtos.empty()) throw std::runtime_error("gerar_vendas: cadastre os produtos antes");
  static const char* const FORMAS[] = {"Dinheiro", "Pix", "Cartão de débito", "Cartão de crédito", ""};
  detail::Sorteio r(7);
  detail::exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* venda = detail::preparar(db,
      "INSERT INTO vendas (id, uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, numero, data, "
      "sub_total, desconto, total, forma_pagamento, status, pontos_gerados, tipo) "
      "VALUES (?1, ?2, ?3, ?3, 1, 1, ?1, ?3, ?4, 0, ?4, ?5, ?6, 0, 'Venda')");
  sqlite3_stmt* item = detail::preparar(db,
      "INSERT INTO venda_itens (uuid, criado_em, alterado_em, pendente_sincronizacao, row_version, venda_id, "
      "produto_id, descricao, quantidade, preco_unitario, desconto, total) "
      "VALUES (?1, ?2, ?2, 1, 1, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
  const quelta::Data primeiro = v.ultimo_dia.mais_dias(-(v.dias - 1));
  char uuid[40], instante[40];
  int64_t item_id = 0;
  for (int64_t n = 1; n <= v.vendas; ++n) {
    // Dia e hora: as vendas entram na ordem dos dias, como o caixa as grava (o id acompanha a
    // data), das 08:00 às 19:59; um terço sem fração, como o outro programa pode gravar.
    const quelta::Data dia = primeiro.mais_dias((n - 1) * v.dias / v.vendas);
    const uint32_t segundos = 8 * 3600 + r(12 * 3600);
    if (n % 3 == 0)
      std::snprintf(instante, sizeof instante, "%s %02u:%02u:%02u", dia.iso().c_str(), segundos / 3600,
                    segundos / 60 % 60, segundos % 60);
    else
      std::snprintf(instante, sizeof instante, "%s %02u:%02u:%02u.%06u", dia.iso().c_str(), segundos / 3600,
                    segundos / 60 % 60, segundos % 60, r(1000000));
    // Os itens são sorteados antes: a venda entra primeiro (os itens apontam para ela).
    struct Sorteado {
      const Produto* p;
      int qtd;
    };
    std::vector<Sorteado> itens(static_cast<size_t>(v.itens_por_venda));
    int64_t total = 0;
    for (Sorteado& i : itens) {
      i = {&produtos[r(static_cast<uint32_t>(produtos.size()))], 1 + static_cast<int>(r(3))};
      total += i.p->preco_centavos * i.qtd;
    }
    std::snprintf(uuid, sizeof uuid, "v-%034lld", static_cast<long long>(n));
    sqlite3_bind_int64(venda, 1, n);
    sqlite3_bind_text(venda, 2, uuid, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(venda, 3, instante, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(venda, 4, static_cast<double>(total) / 100);
    sqlite3_bind_text(venda, 5, FORMAS[r(5)], -1, SQLITE_STATIC);
    sqlite3_bind_text(venda, 6, n % 50 == 0 ? "Cancelada" : "Finalizada", -1, SQLITE_STATIC);
    detail::passo(db, venda);
    for (const Sorteado& i : itens) {
      std::snprintf(uuid, sizeof uuid, "vi-%033lld", static_cast<long long>(++item_id));
      sqlite3_bind_text(item, 1, uuid, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(item, 2, instante, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(item, 3, n);
      sqlite3_bind_int64(item, 4, i.p->id);
      sqlite3_bind_text(item, 5, i.p->descricao.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(item, 6, i.qtd);
      sqlite3_bind_double(item, 7, static_cast<double>(i.p->preco_centavos) / 100);
      sqlite3_bind_double(item, 8, static_cast<double>(i.p->preco_centavos * i.qtd) / 100);
      detail::passo(db, item);
    }
  }
  sqlite3_finalize(venda);
  sqlite3_finalize(item);
  detail::exec(db, "COMMIT");
}

}  // namespace bench_apoio
