// Criação e atualização do esquema a partir do catálogo: DDL, migração aditiva e preenchimento
// de UUIDs e instantes de linhas antigas, e ids que nunca se repetem depois de uma exclusão
// (AUTOINCREMENT nas tabelas criadas aqui, marca d'água nas antigas). Usado pelo módulo database
// ao abrir um arquivo e pela sessão ao inserir.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/database/conexao.hpp"
#include "core/models/catalogo.hpp"

namespace quelta::database {

// " DEFAULT ..." da coluna para ALTER TABLE ADD COLUMN e CREATE TABLE: vazio sem padrão ou com
// padrão calculado na inserção; " DEFAULT 1"/" DEFAULT 0" para booleano; texto entre aspas
// simples com as aspas internas dobradas; número na escrita decimal simples.
std::string sql_padrao(const modelos::Coluna& c);
// CREATE TABLE IF NOT EXISTS da tabela e os CREATE INDEX IF NOT EXISTS dos seus índices.
std::string sql_criar_tabela(const modelos::Tabela& t);
std::vector<std::string> sql_indices(const modelos::Tabela& t);

// Prepara o esquema das tabelas do catálogo cujo nome está em `nomes` (vazio: todas), em ordem
// de dependência: cria as que faltam, acrescenta as colunas que faltam e dá UUID e instantes às
// linhas antigas que não têm. Cada tentativa roda inteira dentro de BEGIN IMMEDIATE, relendo as
// colunas sob a trava, para que o outro programa criando as mesmas tabelas ao mesmo tempo não
// faça falhar. Até TENTATIVAS_ESQUEMA tentativas enquanto o erro falar em "locked", esperando
// 0,5 × número da tentativa segundos; depois disso o erro sobe.
void preparar_esquema(Pool& pool, const std::vector<std::string>& nomes);

// O id que a próxima linha de `t` deve receber para nunca repetir o de uma linha apagada, nas
// tabelas sem AUTOINCREMENT que já tiveram exclusões (o maior entre a marca d'água e o maior id
// presente, mais um); vazio quando o SQLite pode escolher sozinho. Chamada dentro da transação
// de escrita que faz a inserção, para que ninguém insira entre a leitura e o INSERT.
std::optional<int64_t> proximo_id(Conexao& c, const modelos::Tabela& t);

}  // namespace quelta::database
