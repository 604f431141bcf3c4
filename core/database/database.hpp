// Os arquivos de dados e a empresa ativa: onde ficam os bancos, quais tabelas vão em cada um,
// o preparo e a atualização do esquema, a semeadura e a troca de empresa. Os serviços chegam
// aos dados da empresa ativa só por nova_sessao(), então a troca de empresa não lhes diz respeito.
//
//   database::inicializar_instalacao();                 // na partida
//   database::Sessao s = database::nova_sessao();       // empresa ativa
//   database::Sessao g = database::nova_sessao_global(); // instalação (usuários, empresas)
//
// O estado do processo (pool e CNPJ da empresa ativa, pool da instalação) é trocado de uma vez,
// atomicamente: uma sessão aberta antes de uma troca termina no arquivo em que começou. As
// funções podem ser chamadas de qualquer thread; selecionar_empresa e registrar_empresas são
// para momentos em que nada mais usa os bancos (partida, ação administrativa).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/registro.hpp"
#include "core/database/sessao.hpp"

namespace quelta::database {

inline constexpr int ESPERA_BANCO = 30;        // segundos
inline constexpr int TENTATIVAS_ESQUEMA = 5;

// Pasta de dados: $LOCALAPPDATA (quando definida e não vazia), senão a pasta do usuário, e nela
// "QueltaPDV"; criada (com as pastas que faltarem) a cada consulta.
std::filesystem::path diretorio_dados();
// "empresas" dentro da pasta de dados, criada quando falta.
std::filesystem::path diretorio_empresas();
// "{cnpj}.db" na pasta das empresas. O CNPJ vira nome de arquivo: exige a forma de 14
// caracteres, numérica ou alfanumérica em maiúsculas (senão ValorInvalidoError).
std::filesystem::path caminho_banco_empresa(std::string_view cnpj);
// quelta_instalacao.db e quelta_pdv.db na pasta de dados.
std::filesystem::path caminho_banco_instalacao();
std::filesystem::path caminho_banco_legado();

// Abre o banco da instalação (vazio: o arquivo padrão), prepara as tabelas globais e o publica.
void inicializar_global(std::optional<std::filesystem::path> caminho = std::nullopt);
// Abre um banco de empresa (vazio: o banco padrão legado), prepara o esquema, semeia e só então
// o publica como ativo, sem CNPJ. Falha deixa ativo o que estava.
void inicializar(std::optional<std::filesystem::path> caminho = std::nullopt);
// Sequência da partida: instalação, lista de empresas, a primeira por razão social ou o banco
// padrão legado quando não há empresa.
void inicializar_instalacao();

// Sessão no banco da empresa ativa; ErroInterno quando nenhum banco de empresa foi aberto.
Sessao nova_sessao();
// Sessão no banco da instalação; sem ele aberto, cai em nova_sessao().
Sessao nova_sessao_global();

// Abre o banco da empresa (criando, atualizando e semeando) e publica juntos o pool e o CNPJ.
// CNPJ fora do formato de 14 dígitos: ValorInvalidoError, nada muda.
void selecionar_empresa(std::string_view cnpj);
// O CNPJ ativo, ou vazio enquanto o banco padrão legado serve.
std::optional<std::string> empresa_ativa_cnpj();
// Empresas ativas do índice (empresas_instaladas), por razão social.
std::vector<Registro> listar_empresas();

// Um item do cadastro de empresas. Texto vazio nos opcionais vira ausente.
struct DadosEmpresa {
  std::string cnpj = {};          // 14 caracteres (documento::forma_cnpj), obrigatório
  std::string razao_social = {};  // obrigatório
  std::optional<std::string> nome_fantasia = std::nullopt;
  std::optional<std::string> inscricao_estadual = std::nullopt;
  std::optional<std::string> inscricao_municipal = std::nullopt;
  std::optional<bool> ativo = std::nullopt;  // verdadeiro quando ausente
};
// Grava as empresas no índice, cria/atualiza o banco e a linha `empresas` de cada uma e volta à
// empresa que estava ativa (também quando falha no meio). Devolve as linhas do índice.
std::vector<Registro> registrar_empresas(const std::vector<DadosEmpresa>& empresas);

// Semeadores chamados a cada abertura de banco de empresa, depois do catálogo inicial, na ordem
// de registro, cada um com uma sessão nova da empresa que está sendo aberta (antes de ela ser
// publicada). Cada um deve ser idempotente e fazer o seu commit. Registrar de novo o mesmo nome
// substitui. As áreas registram os seus na partida (tabela CFOP, tipos de OS).
using Semeador = std::function<void(Sessao&)>;
void registrar_semeador(std::string nome, Semeador semeador);

// Fecha o estado do processo (pools da empresa e da instalação); sessões abertas terminam no
// arquivo em que estão. Usado no encerramento e entre testes.
void encerrar();

// O espaço de nomes dos UUIDs do catálogo inicial: uuid5(DNS, "produtos.quelta").
std::string espaco_uuid_catalogo();

}  // namespace quelta::database
