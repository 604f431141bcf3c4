// Catálogo do esquema: cada tabela declarada uma única vez, como dados. Daqui saem o CREATE
// TABLE, a migração aditiva, o preenchimento de UUIDs, a forma gravada de cada coluna (tipo e
// escala), o JSON dos registros e a sincronização. Ninguém escreve a lista de colunas duas vezes.
//
//   const Tabela& t = modelos::tabela("produtos");
//   const Coluna* c = t.coluna("preco");          // Decimal(18,2)
//   for (const Tabela& x : modelos::catalogo()) { /* ordem de dependência */ }
//
// O catálogo é montado uma vez (na primeira chamada, de forma segura entre threads) e depois é
// só leitura; qualquer thread pode consultá-lo.
//
// Como uma área acrescenta suas tabelas: cria core/models/<area>.cpp com uma função
// `std::vector<Tabela> tabelas_<area>()` (declarada em core/models/areas.hpp) e acrescenta a
// chamada dela na lista de core/models/catalogo.cpp. Não há registro por inicialização estática:
// bibliotecas estáticas descartam objetos que ninguém referencia.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"

namespace quelta::modelos {

// Tipos de coluna e a forma gravada no SQLite (o programa de ponto de venda lê os mesmos
// arquivos): Texto VARCHAR(n) texto; Inteiro INTEGER; Booleano BOOLEAN 0/1; Decimal
// NUMERIC(p, s) número lido de volta com s casas; Data DATE 'YYYY-MM-DD'; Instante DATETIME
// 'YYYY-MM-DD HH:MM:SS.ffffff' em UTC sem deslocamento.
enum class TipoColuna { Texto, Inteiro, Booleano, Decimal, Data, Instante };

// Padrão calculado na hora da inserção (não vai para o DDL: cada linha recebe o seu).
enum class PadraoCalculado { Nenhum, Agora, NovoUuid, Hoje };

struct Coluna {
  std::string nome;
  TipoColuna tipo = TipoColuna::Texto;
  int tamanho = 0;    // Texto: tamanho máximo declarado
  int precisao = 0;   // Decimal
  int escala = 0;     // Decimal
  bool nulo = true;
  Valor padrao{};     // constante (Nulo = sem padrão constante)
  PadraoCalculado calculado = PadraoCalculado::Nenhum;
  bool unico = false;
  bool indexado = false;
  std::string referencia;       // tabela apontada (chave estrangeira para o seu id)
  bool chave_primaria = false;  // só a coluna id da base

  // Encadeamentos para declarar colunas em uma linha:
  //   texto("codigo_barras", 20).obrigatoria().unica().indexada()
  Coluna obrigatoria() const { Coluna c = *this; c.nulo = false; return c; }
  Coluna com_padrao(Valor v) const { Coluna c = *this; c.padrao = std::move(v); return c; }
  Coluna padrao_agora() const { Coluna c = *this; c.calculado = PadraoCalculado::Agora; return c; }
  Coluna padrao_hoje() const { Coluna c = *this; c.calculado = PadraoCalculado::Hoje; return c; }
  Coluna padrao_uuid() const { Coluna c = *this; c.calculado = PadraoCalculado::NovoUuid; return c; }
  Coluna unica() const { Coluna c = *this; c.unico = true; return c; }
  Coluna indexada() const { Coluna c = *this; c.indexado = true; return c; }
  Coluna referencia_a(std::string tabela) const {
    Coluna c = *this; c.referencia = std::move(tabela); return c;
  }

  bool tem_padrao() const { return !nulo_valor(padrao) || calculado != PadraoCalculado::Nenhum; }
  // Tipo SQL do DDL: "VARCHAR(20)", "NUMERIC(18, 2)", "BOOLEAN" ...
  std::string tipo_sql() const;

 private:
  static bool nulo_valor(const Valor& v) { return std::holds_alternative<Nulo>(v); }
};

// Construtores curtos das colunas (todas começam aceitando nulo e sem padrão).
Coluna texto(std::string nome, int tamanho);
Coluna inteiro(std::string nome);
Coluna booleano(std::string nome);
Coluna decimal(std::string nome, int precisao, int escala);
Coluna data(std::string nome);
Coluna instante(std::string nome);

// Índice composto declarado à parte (os de uma coluna vêm de Coluna::indexado/unico).
struct Indice {
  std::string nome;
  std::vector<std::string> colunas;
  bool unico = false;
};

struct Tabela {
  std::string nome;
  std::vector<Coluna> colunas;  // na ordem gravada; nas entidades começa pelas colunas da base
  std::vector<Indice> indices;
  bool entidade = true;         // deriva da base (tem uuid, carimbo de alteração ...)

  // A coluna pelo nome, ou nullptr.
  const Coluna* coluna(std::string_view nome) const;
  // Posição da coluna em `colunas`, ou -1.
  int posicao(std::string_view nome) const;
  // Como posicao, mas lança ErroInterno quando a coluna não existe.
  int posicao_obrigatoria(std::string_view nome) const;
};

// Colunas da base de toda entidade, nesta ordem: id, uuid, criado_em, alterado_em,
// pendente_sincronizacao, row_version, dispositivo_origem.
const std::vector<Coluna>& colunas_base();
// Monta uma tabela de entidade: as colunas da base seguidas das dadas.
Tabela entidade(std::string nome, std::vector<Coluna> colunas, std::vector<Indice> indices = {});

// Todas as tabelas em ordem de dependência (cada uma depois das que as suas referências
// apontam; auto-referências não contam). Lança ErroInterno na primeira chamada quando uma
// referência aponta para tabela inexistente ou há nomes repetidos.
const std::vector<Tabela>& catalogo();
// A tabela pelo nome; lança ErroInterno quando não existe.
const Tabela& tabela(std::string_view nome);
// A tabela pelo nome, ou nullptr.
const Tabela* procurar_tabela(std::string_view nome);

// Tabelas do banco da instalação (compartilhado por todas as empresas da máquina).
const std::vector<std::string>& tabelas_globais();
bool tabela_global(std::string_view nome);

}  // namespace quelta::modelos
