// Montagem de uma mensagem de Internet com partes MIME, escrita aqui: cabeçalhos com palavras
// codificadas (UTF-8 em base64), nomes de anexo no formato estendido de parâmetro, corpo em
// texto com alternativa HTML e anexos em base64, tudo com CR LF.
//
//   mime::Mensagem m{.de = {"Loja Açaí", "loja@ex.com"}, .para = {{"", "ana@ex.com"}},
//                    .assunto = "Orçamento", .texto = "Olá"};
//   m.anexos.push_back({"orçamento.pdf", "application/pdf", bytes});
//   std::string bruta = mime::escrever(m);   // pronta para o DATA do SMTP
//
// Funções puras; qualquer thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelta::mime {

// Um endereço com nome de exibição opcional.
struct Endereco {
  std::string nome;
  std::string endereco;
};

struct Anexo {
  std::string nome;  // já limpo por nome_de_anexo
  std::string tipo;  // tipo MIME
  std::string conteudo;
};

struct Mensagem {
  Endereco de;
  std::vector<Endereco> para;
  std::string assunto;
  std::string texto;
  std::string html;  // vazio: só o texto
  std::vector<Anexo> anexos;
  // Vazios: a hora atual e um identificador novo sob o domínio do remetente.
  std::string data;
  std::string id_mensagem;
};

// A mensagem inteira, linhas terminadas em CR LF.
std::string escrever(const Mensagem& m);

// Valor de cabeçalho sem CR nem LF (cada quebra vira um espaço): um texto vindo de fora nunca
// abre um cabeçalho novo.
std::string sem_quebras(std::string_view valor);
// Texto de cabeçalho: ASCII imprimível fica como está; senão palavras codificadas
// "=?UTF-8?B?...?=" de até 75 caracteres, sem partir um caractere UTF-8, dobradas com CR LF e
// espaço. `usado` é quantos caracteres a linha já tem antes do valor.
std::string codificar_cabecalho(std::string_view valor, size_t usado = 0);
// "Nome <endereco>" com o nome codificado quando preciso (e entre aspas quando tem sinais).
std::string formatar_endereco(const Endereco& e);

// Nome de arquivo seguro para anexo: só a última parte de um caminho, sem caracteres de
// controle nem os que o Windows recusa, sem pontos e espaços nas pontas, no máximo 150 bytes
// (a extensão preservada); vazio vira "anexo".
std::string nome_de_anexo(std::string_view nome);
// Tipo MIME pela extensão do nome; "application/octet-stream" quando desconhecida.
std::string tipo_por_extensao(std::string_view nome);

// Quoted-printable com linhas de até 76 caracteres e quebras da entrada como CR LF.
std::string quoted_printable(std::string_view texto);
// Base64 em linhas de 76 caracteres terminadas em CR LF.
std::string base64_linhas(std::string_view bytes);
// Data no formato dos cabeçalhos ("Mon, 21 Dec 2026 02:52:45 +0000") do instante dado (segundos
// desde 1970, UTC).
std::string data_rfc5322(long long segundos_utc);

}  // namespace quelta::mime
